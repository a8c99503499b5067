<?xml version="1.0" encoding="UTF-8"?>
<!-- The review report: what a tester must look at after a run, namely items left for manual
     review, failed assertions and responses with errors, each with the path of items above it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="report-common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:template match="/">
    <xsl:variable name="reviews" select="//ChildItems/*[local-name() = 'ManualReviewItem' or (summary | Summary)/reviews &gt; 0][not(ChildItems/*/*[local-name() = 'summary' or local-name() = 'Summary']/reviews &gt; 0)]"/>
    <xsl:variable name="failures" select="//AssertionFailure"/>
    <xsl:variable name="errors" select="//Response[(ErrorFlag | errorFlag) != '0' and (ErrorFlag | errorFlag) != 'false' or (summary | Summary)/failed &gt; 0] | //ResponseError"/>
    <html>
      <xsl:call-template name="page-head"><xsl:with-param name="title" select="'Review Report'"/></xsl:call-template>
      <body>
        <h1>Review Report</h1>
        <xsl:call-template name="totals"/>
        <h2>Items to review (<xsl:value-of select="count($reviews)"/>)</h2>
        <xsl:call-template name="listing"><xsl:with-param name="items" select="$reviews"/></xsl:call-template>
        <h2>Failed assertions (<xsl:value-of select="count($failures)"/>)</h2>
        <xsl:call-template name="listing"><xsl:with-param name="items" select="$failures"/></xsl:call-template>
        <h2>Errors (<xsl:value-of select="count($errors)"/>)</h2>
        <xsl:call-template name="listing"><xsl:with-param name="items" select="$errors"/></xsl:call-template>
      </body>
    </html>
  </xsl:template>

  <xsl:template name="listing">
    <xsl:param name="items"/>
    <xsl:if test="$items">
      <table>
        <tr><th>Where</th><th>Item</th><th>Details</th></tr>
        <xsl:for-each select="$items">
          <tr>
            <td>
              <xsl:for-each select="ancestor::*[parent::ChildItems]">
                <xsl:call-template name="item-name"/>
                <xsl:if test="position() != last()"><xsl:text> / </xsl:text></xsl:if>
              </xsl:for-each>
            </td>
            <td><xsl:call-template name="item-name"/></td>
            <td>
              <xsl:value-of select="Documentation | documentation"/>
              <xsl:value-of select="Description"/>
              <xsl:value-of select="description"/>
              <xsl:for-each select="self::CaptureItem | ChildItems/CaptureItem">
                <xsl:call-template name="capture-image"/>
              </xsl:for-each>
              <xsl:if test="local-name() = 'Response'">
                <xsl:text>Error code </xsl:text><xsl:value-of select="ErrorCode | errorCode"/>
              </xsl:if>
            </td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

</xsl:stylesheet>
