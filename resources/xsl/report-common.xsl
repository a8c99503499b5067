<?xml version="1.0" encoding="UTF-8"?>
<!--
  Shared by the report stylesheets. They read the hand-built XML export: <OstrelDocument> with
  <Variable> elements and the item tree, each item an element named after its class holding its
  own elements, an optional <summary> and its children under <ChildItems>.

  Every value from the document reaches the page through xsl:value-of or an attribute value
  template, so the output method escapes it: page content, item names and URLs can never become
  markup. Never copy document nodes (xsl:copy-of) or write them with disable-output-escaping,
  never put a value inside <script> or <style>, and never make a value a link target.

  FIXME: the reports read only the hand-built form. Without "Legacy Report XML" the writer hands
  them the XML archive form (<WebScript>, objects with a v attribute, lower-case value names,
  zero counters left out, a <Summary> object); templates for it follow once that form is fixed.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:variable name="script" select="/OstrelDocument/Script"/>
  <xsl:variable name="total" select="$script/summary"/>

  <xsl:template name="page-head">
    <xsl:param name="title"/>
    <head>
      <title><xsl:value-of select="$title"/></title>
      <style type="text/css">
        body { font-family: sans-serif; font-size: 10pt; margin: 1em 2em; }
        table { border-collapse: collapse; margin: 0.5em 0; }
        th, td { border: 1px solid #aaa; padding: 2px 6px; text-align: left; vertical-align: top; }
        th { background: #dde4ee; }
        .failed { color: #b00000; font-weight: bold; }
        .passed { color: #006000; }
        .item { margin-left: 1.5em; border-left: 2px solid #dde4ee; padding-left: 0.5em; }
        .class { color: #666; font-size: 90%; }
        pre { white-space: pre-wrap; background: #f4f4f4; padding: 4px; margin: 2px 0; }
      </style>
    </head>
  </xsl:template>

  <!-- The name a user knows an item by. -->
  <xsl:template name="item-name">
    <xsl:param name="item" select="."/>
    <xsl:choose>
      <xsl:when test="normalize-space($item/ItemName) != ''"><xsl:value-of select="$item/ItemName"/></xsl:when>
      <xsl:when test="normalize-space($item/Name) != ''"><xsl:value-of select="$item/Name"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="local-name($item)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="outcome">
    <xsl:param name="summary"/>
    <xsl:choose>
      <xsl:when test="not($summary)"/>
      <xsl:when test="$summary/failed &gt; 0 or $summary/assertions &gt; 0">
        <span class="failed">Failed</span>
      </xsl:when>
      <xsl:when test="$summary/played &gt; 0"><span class="passed">Passed</span></xsl:when>
      <xsl:otherwise>Not played</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="summary-header">
    <tr>
      <th>Item</th><th>Result</th><th>Played</th><th>Succeeded</th><th>Failed</th><th>Assertions</th>
      <th>Warnings</th><th>Timeouts</th><th>Reviews</th><th>Average (ms)</th><th>Maximum (ms)</th>
    </tr>
  </xsl:template>

  <xsl:template name="summary-row">
    <xsl:param name="item" select="."/>
    <xsl:param name="label"/>
    <xsl:variable name="s" select="$item/summary"/>
    <tr>
      <td>
        <xsl:choose>
          <xsl:when test="$label != ''"><xsl:value-of select="$label"/></xsl:when>
          <xsl:otherwise><xsl:call-template name="item-name"><xsl:with-param name="item" select="$item"/></xsl:call-template></xsl:otherwise>
        </xsl:choose>
      </td>
      <td><xsl:call-template name="outcome"><xsl:with-param name="summary" select="$s"/></xsl:call-template></td>
      <td><xsl:value-of select="$s/played"/></td>
      <td><xsl:value-of select="$s/succeeded"/></td>
      <td><xsl:value-of select="$s/failed"/></td>
      <td><xsl:value-of select="$s/assertions"/></td>
      <td><xsl:value-of select="$s/warnings"/></td>
      <td><xsl:value-of select="$s/timeouts"/></td>
      <td><xsl:value-of select="$s/reviews"/></td>
      <td><xsl:value-of select="$s/averageResponseTime"/></td>
      <td><xsl:value-of select="$s/maxResponseTime"/></td>
    </tr>
  </xsl:template>

  <!-- A request's address as recorded, host and port as the export gives them. -->
  <xsl:template name="request-url">
    <xsl:param name="request" select="."/>
    <xsl:value-of select="$request/Protocol"/>
    <xsl:if test="$request/Protocol != ''">://</xsl:if>
    <xsl:value-of select="$request/Host"/>
    <xsl:if test="$request/Port != '' and $request/Port != '0' and $request/Port != '80'">
      <xsl:text>:</xsl:text><xsl:value-of select="$request/Port"/>
    </xsl:if>
    <xsl:value-of select="$request/Path"/>
  </xsl:template>

  <xsl:template name="totals">
    <table>
      <xsl:call-template name="summary-header"/>
      <xsl:call-template name="summary-row">
        <xsl:with-param name="item" select="$script"/>
        <xsl:with-param name="label" select="'Whole script'"/>
      </xsl:call-template>
    </table>
  </xsl:template>

</xsl:stylesheet>
