<?xml version="1.0" encoding="UTF-8"?>
<!-- The detail report: every played item with its results, requests with their parameters and
     headers, responses with their content, errors and assertion failures. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="report-common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:template match="/">
    <html>
      <xsl:call-template name="page-head"><xsl:with-param name="title" select="'Detail Report'"/></xsl:call-template>
      <body>
        <h1>Detail Report</h1>
        <xsl:call-template name="totals"/>
        <xsl:call-template name="variables"/>
        <h2>Items</h2>
        <xsl:apply-templates select="$script/ChildItems/*"/>
      </body>
    </html>
  </xsl:template>

  <!-- Any item: heading, own details by class, results, then its children. -->
  <xsl:template match="*">
    <div class="item">
      <h3>
        <xsl:call-template name="item-name"/>
        <xsl:text> </xsl:text>
        <span class="class">(<xsl:value-of select="local-name()"/>)</span>
        <xsl:text> </xsl:text>
        <xsl:call-template name="outcome"><xsl:with-param name="summary" select="summary | Summary"/></xsl:call-template>
      </h3>
      <xsl:if test="normalize-space(Documentation | documentation) != ''">
        <p><xsl:value-of select="Documentation | documentation"/></p>
      </xsl:if>
      <xsl:apply-templates select="." mode="details"/>
      <xsl:if test="summary | Summary">
        <table>
          <xsl:call-template name="summary-header"/>
          <xsl:call-template name="summary-row"/>
        </table>
      </xsl:if>
      <xsl:apply-templates select="ChildItems/*[local-name() != 'Parameter']"/>
    </div>
  </xsl:template>

  <xsl:template match="*" mode="details"/>

  <xsl:template match="Request" mode="details">
    <table>
      <xsl:if test="Method"><tr><th>Method</th><td><xsl:value-of select="Method"/></td></tr></xsl:if>
      <tr><th>URL</th><td><xsl:call-template name="request-url"/></td></tr>
      <xsl:if test="(Label | label) != ''"><tr><th>Label</th><td><xsl:value-of select="Label | label"/></td></tr></xsl:if>
    </table>
    <xsl:if test="ChildItems/Parameter">
      <table>
        <tr><th>Parameter</th><th>Value</th></tr>
        <xsl:for-each select="ChildItems/Parameter">
          <tr><td><xsl:value-of select="Name | name"/></td><td><xsl:call-template name="parameter-value"/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:if>
    <xsl:if test="Header">
      <table>
        <tr><th>Header</th><th>Value</th></tr>
        <xsl:for-each select="Header">
          <tr><td><xsl:value-of select="@name"/></td><td><xsl:value-of select="."/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:if>
    <xsl:if test="normalize-space(headers) != ''"><pre><xsl:value-of select="headers"/></pre></xsl:if>
  </xsl:template>

  <xsl:template match="Response" mode="details">
    <table>
      <tr><th>Time</th><td><xsl:value-of select="TimeStamp | timeStamp"/></td></tr>
      <tr><th>Error code</th><td><xsl:value-of select="ErrorCode | errorCode"/></td></tr>
      <tr><th>Size</th><td><xsl:value-of select="Size | size"/></td></tr>
    </table>
    <!-- Archived binary content is base 64, which is no text for the page. -->
    <xsl:if test="(Content | content[not(../encodedContent = 'true')]) != ''">
      <pre><xsl:value-of select="Content | content[not(../encodedContent = 'true')]"/></pre>
    </xsl:if>
    <xsl:if test="(LogSection | logContent) != ''"><pre><xsl:value-of select="LogSection | logContent"/></pre></xsl:if>
  </xsl:template>

  <xsl:template match="ResponseError" mode="details">
    <p class="failed"><xsl:value-of select="description"/></p>
    <p>Level <xsl:value-of select="level"/>, <xsl:value-of select="category"/></p>
  </xsl:template>

  <xsl:template match="AssertionFailure" mode="details">
    <p class="failed"><xsl:value-of select="Description | description"/></p>
    <!-- The variables at the moment of failure: Variable elements in the hand-built form,
         name/value pairs under PlayContext/variables in the archive form. -->
    <xsl:if test="Variable or PlayContext/variables/name">
      <table>
        <tr><th>Variable</th><th>Value</th></tr>
        <xsl:for-each select="Variable">
          <tr><td><xsl:value-of select="@name"/></td><td><xsl:value-of select="."/></td></tr>
        </xsl:for-each>
        <xsl:for-each select="PlayContext/variables/name">
          <tr><td><xsl:value-of select="."/></td><td><xsl:value-of select="following-sibling::value[1]"/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template match="CaptureItem" mode="details">
    <xsl:call-template name="capture-image"/>
  </xsl:template>

  <xsl:template match="ContentCheckItem" mode="details">
    <p><xsl:value-of select="Type"/>: <xsl:value-of select="Pattern"/></p>
  </xsl:template>

</xsl:stylesheet>
