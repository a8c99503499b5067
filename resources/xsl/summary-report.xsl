<?xml version="1.0" encoding="UTF-8"?>
<!-- The summary report: totals of the whole script, then one row per suite, test, step and
     thread item, indented by depth. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="report-common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:variable name="groups" select="'|SuiteItem|TestItem|Step|ThreadItem|'"/>

  <xsl:template match="/">
    <html>
      <xsl:call-template name="page-head"><xsl:with-param name="title" select="'Summary Report'"/></xsl:call-template>
      <body>
        <h1>Summary Report</h1>
        <xsl:call-template name="totals"/>
        <h2>Steps</h2>
        <table>
          <xsl:call-template name="summary-header"/>
          <xsl:apply-templates select="$script/ChildItems/*" mode="row"/>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="*" mode="row">
    <xsl:if test="contains($groups, concat('|', local-name(), '|'))">
      <xsl:call-template name="summary-row">
        <xsl:with-param name="label">
          <xsl:for-each select="ancestor::ChildItems[ancestor::Script]"><xsl:text>&#xA0;&#xA0;</xsl:text></xsl:for-each>
          <xsl:call-template name="item-name"/>
        </xsl:with-param>
      </xsl:call-template>
      <xsl:apply-templates select="ChildItems/*" mode="row"/>
    </xsl:if>
  </xsl:template>

</xsl:stylesheet>
