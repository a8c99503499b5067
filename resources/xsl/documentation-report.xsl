<?xml version="1.0" encoding="UTF-8"?>
<!-- The documentation report: the script's structure with each item's documentation and the
     requests it sends, without results. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="report-common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <!-- Results and the values of a single play are not documentation. -->
  <xsl:variable name="skipped" select="'|Response|ResponseError|AssertionFailure|Parameter|'"/>

  <xsl:template match="/">
    <html>
      <xsl:call-template name="page-head"><xsl:with-param name="title" select="'Script Documentation'"/></xsl:call-template>
      <body>
        <h1>Script Documentation</h1>
        <xsl:if test="$script/Header">
          <h2>Default headers</h2>
          <table>
            <tr><th>Header</th><th>Value</th></tr>
            <xsl:for-each select="$script/Header">
              <tr><td><xsl:value-of select="@name"/></td><td><xsl:value-of select="."/></td></tr>
            </xsl:for-each>
          </table>
        </xsl:if>
        <xsl:if test="/OstrelDocument/Variable or /WebScript/Variables/name">
          <h2>Variables</h2>
          <ul>
            <xsl:for-each select="/OstrelDocument/Variable"><li><xsl:value-of select="@name"/></li></xsl:for-each>
            <xsl:for-each select="/WebScript/Variables/name"><li><xsl:value-of select="."/></li></xsl:for-each>
          </ul>
        </xsl:if>
        <h2>Contents</h2>
        <ul>
          <xsl:apply-templates select="$script/ChildItems/*"/>
        </ul>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="*">
    <xsl:if test="not(contains($skipped, concat('|', local-name(), '|')))">
      <li>
        <b><xsl:call-template name="item-name"/></b>
        <xsl:text> </xsl:text>
        <span class="class">(<xsl:value-of select="local-name()"/>)</span>
        <xsl:if test="local-name() = 'Request'">
          <br/>
          <xsl:if test="Method"><xsl:value-of select="Method"/><xsl:text> </xsl:text></xsl:if>
          <xsl:call-template name="request-url"/>
        </xsl:if>
        <xsl:if test="normalize-space(Documentation | documentation) != ''">
          <p><xsl:value-of select="Documentation | documentation"/></p>
        </xsl:if>
        <xsl:if test="ChildItems/*[not(contains($skipped, concat('|', local-name(), '|')))]">
          <ul><xsl:apply-templates select="ChildItems/*"/></ul>
        </xsl:if>
      </li>
    </xsl:if>
  </xsl:template>

</xsl:stylesheet>
