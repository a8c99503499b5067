<?xml version="1.0" encoding="UTF-8"?>
<!-- The timing report of the last page load: one row per HTTP exchange of the burst, with a bar
     placed by its begin and end relative to the whole load (Requests/@totalTimeMs). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:variable name="total" select="/Requests/@totalTimeMs"/>

  <xsl:template match="/Requests">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Timing Report</title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; width: 100%; }
          th, td { border: 1px solid #ccc; padding: 2px 4px; text-align: left; }
          td.bar { width: 40%; }
          div.bar { background: #4a7; height: 10px; }
          tr.cached div.bar { background: #aaa; }
        </style>
      </head>
      <body>
        <h1>Timing Report</h1>
        <p>Total time: <span class="total"><xsl:value-of select="$total"/></span> ms,
           <xsl:value-of select="count(RequestInfo)"/> requests.</p>
        <table>
          <tr><th>Host</th><th>URL</th><th>Begin (ms)</th><th>End (ms)</th><th>Size</th><th>Code</th><th>Timeline</th></tr>
          <xsl:apply-templates select="RequestInfo"/>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="RequestInfo">
    <tr>
      <xsl:if test="fromCache = 'true'"><xsl:attribute name="class">cached</xsl:attribute></xsl:if>
      <td><xsl:value-of select="host"/></td>
      <td><xsl:value-of select="url"/></td>
      <td><xsl:value-of select="begin"/></td>
      <td><xsl:value-of select="end"/></td>
      <td><xsl:value-of select="size"/></td>
      <td><xsl:value-of select="responseCode"/></td>
      <td class="bar">
        <xsl:if test="$total &gt; 0">
          <div class="bar" style="margin-left: {floor(begin * 100 div $total)}%; width: {floor((end - begin) * 100 div $total)}%"/>
        </xsl:if>
      </td>
    </tr>
  </xsl:template>
</xsl:stylesheet>
