<?xml version="1.0" encoding="UTF-8"?>
<!--
  Shared by the report stylesheets. They read either form the report writer hands them:
  - the hand-built XML export ("Legacy Report XML" set): <OstrelDocument> with <Variable> elements
    and the item tree, each item an element named after its class holding its own elements
    (capitalised: Name, ItemName, Host...), an optional <summary> and its children under
    <ChildItems>;
  - the XML archive form (the default): <WebScript> with a <Variables> list (count, then name,
    value and flags per variable) and the item tree, each item an element named after its class
    with a v attribute, its values in lower case (name, itemName, host...), a <Summary> object
    and its children under <ChildItems>. Uneventful responses are left out of it.
  Selectors below name both spellings ("Name | name"); the two forms never mix in one document.

  Every value from the document reaches the page through xsl:value-of or an attribute value
  template, so the output method escapes it: page content, item names and URLs can never become
  markup. Never copy document nodes (xsl:copy-of) or write them with disable-output-escaping,
  never put a value inside <script> or <style>, and never make a value a link target.

  The archive form has no port, no method name and no parsed headers of a request (only the raw
  "headers" text); the reports show what it has.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:str="http://exslt.org/strings" exclude-result-prefixes="str">

  <!-- The folder the captured images were exported to, as a relative URL ending in "/" (the
       report writer sets it when the save item exports images); empty: no images are shown. -->
  <xsl:param name="imageFolder" select="''"/>

  <xsl:variable name="script" select="/OstrelDocument/Script | /WebScript/descendant::Script[1]"/>
  <xsl:variable name="total" select="$script/summary | $script/Summary"/>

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
      <xsl:when test="normalize-space($item/itemName) != ''"><xsl:value-of select="$item/itemName"/></xsl:when>
      <xsl:when test="normalize-space($item/name) != ''"><xsl:value-of select="$item/name"/></xsl:when>
      <!-- A test's name is its title. -->
      <xsl:when test="normalize-space($item/Title) != ''"><xsl:value-of select="$item/Title"/></xsl:when>
      <xsl:when test="normalize-space($item/title) != ''"><xsl:value-of select="$item/title"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="local-name($item)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A captured image as the save item exported it: "ostrel-<id>.png" in the image folder. Only
       the number of the item's id reaches the address. -->
  <xsl:template name="capture-image">
    <xsl:param name="item" select="."/>
    <xsl:variable name="id" select="number(($item/Id | $item/id)[1])"/>
    <xsl:if test="$imageFolder != '' and $id = floor($id)">
      <p><img class="capture" src="{$imageFolder}ostrel-{format-number($id, '0')}.png">
        <xsl:attribute name="alt"><xsl:call-template name="item-name"><xsl:with-param name="item" select="$item"/></xsl:call-template></xsl:attribute>
      </img></p>
    </xsl:if>
  </xsl:template>

  <!-- The item's result by the rule the program judges a play by (PlayVerdict): failed when an
       item failed, timed out, failed an assertion or warned; else passed when anything played.
       The report then says what the exit code of the run says. -->
  <xsl:template name="outcome">
    <xsl:param name="summary"/>
    <xsl:choose>
      <xsl:when test="not($summary)"/>
      <xsl:when test="$summary/failed &gt; 0 or $summary/timeouts &gt; 0 or $summary/assertions &gt; 0 or $summary/warnings &gt; 0">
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
    <xsl:variable name="s" select="$item/summary | $item/Summary"/>
    <tr>
      <td>
        <xsl:choose>
          <xsl:when test="$label != ''"><xsl:value-of select="$label"/></xsl:when>
          <xsl:otherwise><xsl:call-template name="item-name"><xsl:with-param name="item" select="$item"/></xsl:call-template></xsl:otherwise>
        </xsl:choose>
      </td>
      <td><xsl:call-template name="outcome"><xsl:with-param name="summary" select="$s"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/played"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/succeeded"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/failed"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/assertions"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/warnings"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/timeouts"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/reviews"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/averageResponseTime"/></xsl:call-template></td>
      <td><xsl:call-template name="counter"><xsl:with-param name="summary" select="$s"/><xsl:with-param name="value" select="$s/maxResponseTime"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <!-- One counter of a summary. The archive form leaves zero counters out; they read as 0. -->
  <xsl:template name="counter">
    <xsl:param name="summary"/>
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="$value"><xsl:value-of select="$value"/></xsl:when>
      <xsl:when test="$summary">0</xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- A request parameter's value as sent. The archive form stores it URL-encoded; the hand-built
       form as it is. -->
  <xsl:template name="parameter-value">
    <xsl:param name="parameter" select="."/>
    <xsl:value-of select="$parameter/Value"/>
    <xsl:if test="$parameter/value">
      <xsl:value-of select="str:decode-uri(translate($parameter/value, '+', ' '))"/>
    </xsl:if>
  </xsl:template>

  <!-- A request's address as recorded, host and port as the export gives them. -->
  <xsl:template name="request-url">
    <xsl:param name="request" select="."/>
    <xsl:variable name="protocol" select="$request/Protocol | $request/protocol"/>
    <xsl:value-of select="$protocol"/>
    <xsl:if test="$protocol != ''">://</xsl:if>
    <xsl:value-of select="$request/Host | $request/host"/>
    <xsl:if test="$request/Port != '' and $request/Port != '0' and $request/Port != '80'">
      <xsl:text>:</xsl:text><xsl:value-of select="$request/Port"/>
    </xsl:if>
    <xsl:value-of select="$request/Path | $request/path"/>
  </xsl:template>

  <!-- The document's variables as name/value pairs, from either form. An archived variable whose
       values are obfuscated is left out: its value is no text for a page. -->
  <xsl:template name="variables">
    <xsl:variable name="archived" select="/WebScript/Variables/name[following-sibling::obfuscate[1] != 'true']"/>
    <xsl:if test="/OstrelDocument/Variable or $archived">
      <h2>Variables</h2>
      <table>
        <tr><th>Name</th><th>Value</th></tr>
        <xsl:for-each select="/OstrelDocument/Variable">
          <tr><td><xsl:value-of select="@name"/></td><td><xsl:value-of select="."/></td></tr>
        </xsl:for-each>
        <xsl:for-each select="$archived">
          <tr><td><xsl:value-of select="."/></td><td><xsl:value-of select="following-sibling::value[1]"/></td></tr>
        </xsl:for-each>
      </table>
    </xsl:if>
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
