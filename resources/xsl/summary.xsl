<?xml version="1.0" encoding="UTF-8"?>
<!-- The summary view's page: one item's name, description and play counters
     (<summaryview><name/><description/><id/><summary>...</summary><references/></summaryview>). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:template match="/summaryview">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Summary</title>
      </head>
      <body>
        <h2 class="name"><xsl:value-of select="name"/></h2>
        <xsl:if test="string(description)">
          <div class="description"><xsl:value-of select="description"/></div>
        </xsl:if>
        <xsl:if test="string(id)">
          <p><a id="editDescription" href="#editDescription">Edit Description</a></p>
        </xsl:if>
        <table border="1" cellspacing="0" cellpadding="2">
          <tr><th>Played</th><td class="played"><xsl:value-of select="summary/played"/></td></tr>
          <tr><th>Succeeded</th><td class="succeeded"><xsl:value-of select="summary/succeeded"/></td></tr>
          <tr><th>Failed</th><td class="failed"><xsl:value-of select="summary/failed"/></td></tr>
          <tr><th>Assertions</th><td class="assertions"><xsl:value-of select="summary/assertions"/></td></tr>
          <tr><th>Average response time (ms)</th><td><xsl:value-of select="summary/averageResponseTime"/></td></tr>
          <tr><th>Maximum response time (ms)</th><td><xsl:value-of select="summary/maxResponseTime"/></td></tr>
          <tr><th>Warnings</th><td class="warnings"><xsl:value-of select="summary/warnings"/></td></tr>
          <tr><th>Timeouts</th><td class="timeouts"><xsl:value-of select="summary/timeouts"/></td></tr>
          <tr><th>Reviews</th><td class="reviews"><xsl:value-of select="summary/reviews"/></td></tr>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
