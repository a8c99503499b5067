<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns the hand-built XML export (recorded responses already left out) into a JMeter test plan
  (JMeter 2.3 and later; checked with 2.13).

  - Each ThreadItem becomes a thread group: as many threads as its MaxThreads element says (one
    when the export carries none), looping MaxIterations times when its DurationType is 2
    (iterations; a negative count loops until stopped), for DurationTime seconds when it is 1
    (fixed time), else Repetitions times. Items outside thread items play in one thread group of
    one thread, once. Every thread group has a cookie manager: each thread keeps the cookies its
    answers set for its later requests, as a replayed browser session does.
  - Suites and tests become simple controllers, steps repeating more than once loop controllers.
  - A Request becomes an HTTP sampler with its parameters (as query arguments for GET, as form
    arguments otherwise) and its recorded headers; an Assertion's content checks become response
    assertions on the request before it.
  - A VariableSetter with a regular expression (type 2) becomes a regular expression extractor on
    the sampler of the page it reads: the request before it in the same thread group, leaving out
    XMLHttpRequests (they do not replace the page). Like the setter it takes the first match, its
    group 1 when the expression has a group, else the whole match.
  - Variables become user-defined variables, so "${name}" in recorded values keeps working (the
    export for the plan carries masked values too: a plan without the password cannot log in).
    JMeter also runs functions written "${__name(...)}" (some run code); recorded text must never
    call them, so "${__" becomes "${__char(36)}{__", which JMeter sends as the literal text.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="yes"/>

  <!-- Headers JMeter computes itself: a recorded value would be wrong for the replayed request. -->
  <xsl:variable name="computed-headers" select="'|host|content-length|cookie|connection|'"/>
  <xsl:variable name="lower" select="'abcdefghijklmnopqrstuvwxyz'"/>
  <xsl:variable name="upper" select="'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"/>

  <!-- A regular-expression setter by the request whose page it reads. -->
  <xsl:key name="setters-by-page" match="VariableSetter[normalize-space(type) = '2']"
           use="generate-id(preceding::Request[not(ancestor::Request)][not(Mode = 'xhr')][1])"/>

  <xsl:template match="/">
    <jmeterTestPlan version="1.2" properties="2.8" jmeter="2.13 r1665067">
      <hashTree>
        <TestPlan guiclass="TestPlanGui" testclass="TestPlan" testname="Ostrel Script" enabled="true">
          <stringProp name="TestPlan.comments"></stringProp>
          <boolProp name="TestPlan.functional_mode">false</boolProp>
          <boolProp name="TestPlan.serialize_threadgroups">false</boolProp>
          <elementProp name="TestPlan.user_defined_variables" elementType="Arguments" guiclass="ArgumentsPanel"
                       testclass="Arguments" testname="User Defined Variables" enabled="true">
            <collectionProp name="Arguments.arguments">
              <xsl:for-each select="/OstrelDocument/Variable">
                <xsl:call-template name="argument">
                  <xsl:with-param name="name" select="@name"/>
                  <xsl:with-param name="value" select="string(.)"/>
                  <xsl:with-param name="type" select="'Argument'"/>
                </xsl:call-template>
              </xsl:for-each>
            </collectionProp>
          </elementProp>
          <stringProp name="TestPlan.user_define_classpath"></stringProp>
        </TestPlan>
        <hashTree>
          <xsl:if test="/OstrelDocument/Script/Header">
            <xsl:call-template name="header-manager">
              <xsl:with-param name="headers" select="/OstrelDocument/Script/Header"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:if test="/OstrelDocument/Script//Request[not(ancestor::ThreadItem)]">
            <xsl:call-template name="thread-group">
              <xsl:with-param name="name" select="'Ostrel Script'"/>
              <xsl:with-param name="threads" select="1"/>
              <xsl:with-param name="loops" select="1"/>
              <xsl:with-param name="items" select="/OstrelDocument/Script/ChildItems/*"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:for-each select="//ThreadItem">
            <xsl:call-template name="thread-group">
              <xsl:with-param name="name"><xsl:call-template name="item-name"/></xsl:with-param>
              <xsl:with-param name="threads">
                <xsl:choose>
                  <xsl:when test="number(MaxThreads) &gt; 0"><xsl:value-of select="number(MaxThreads)"/></xsl:when>
                  <xsl:otherwise>1</xsl:otherwise>
                </xsl:choose>
              </xsl:with-param>
              <xsl:with-param name="loops">
                <xsl:choose>
                  <xsl:when test="normalize-space(DurationType) = '2' and number(MaxIterations) &lt; 0">-1</xsl:when>
                  <xsl:when test="normalize-space(DurationType) = '2' and number(MaxIterations) &gt;= 0">
                    <xsl:value-of select="number(MaxIterations)"/>
                  </xsl:when>
                  <xsl:when test="normalize-space(DurationType) = '1'">-1</xsl:when>
                  <xsl:when test="number(Repetitions) &gt; 0"><xsl:value-of select="number(Repetitions)"/></xsl:when>
                  <xsl:otherwise>1</xsl:otherwise>
                </xsl:choose>
              </xsl:with-param>
              <xsl:with-param name="seconds">
                <xsl:if test="normalize-space(DurationType) = '1' and number(DurationTime) &gt;= 0">
                  <xsl:value-of select="number(DurationTime)"/>
                </xsl:if>
              </xsl:with-param>
              <xsl:with-param name="items" select="ChildItems/*"/>
            </xsl:call-template>
          </xsl:for-each>
        </hashTree>
      </hashTree>
    </jmeterTestPlan>
  </xsl:template>

  <xsl:template name="item-name">
    <xsl:call-template name="jmeter-text">
      <xsl:with-param name="text">
        <xsl:choose>
          <xsl:when test="normalize-space(ItemName) != ''"><xsl:value-of select="ItemName"/></xsl:when>
          <xsl:when test="normalize-space(Name) != ''"><xsl:value-of select="Name"/></xsl:when>
          <xsl:otherwise><xsl:value-of select="local-name()"/></xsl:otherwise>
        </xsl:choose>
      </xsl:with-param>
    </xsl:call-template>
  </xsl:template>

  <!-- "${__" starts a JMeter function call: write its "$" through __char so the text stays text
       (a backslash does not escape it in JMeter 2.13, it is sent along). -->
  <xsl:template name="jmeter-text">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '${__')">
        <xsl:value-of select="substring-before($text, '${__')"/>
        <xsl:text>${__char(36)}{__</xsl:text>
        <xsl:call-template name="jmeter-text">
          <xsl:with-param name="text" select="substring-after($text, '${__')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="string-prop">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <stringProp name="{$name}">
      <xsl:call-template name="jmeter-text"><xsl:with-param name="text" select="$value"/></xsl:call-template>
    </stringProp>
  </xsl:template>

  <xsl:template name="argument">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <xsl:param name="type"/>
    <xsl:param name="equals" select="true()"/>
    <xsl:variable name="safe-name">
      <xsl:call-template name="jmeter-text"><xsl:with-param name="text" select="$name"/></xsl:call-template>
    </xsl:variable>
    <elementProp name="{$safe-name}" elementType="{$type}">
      <xsl:if test="$type = 'HTTPArgument'">
        <boolProp name="HTTPArgument.always_encode">true</boolProp>
        <boolProp name="HTTPArgument.use_equals"><xsl:value-of select="$equals"/></boolProp>
      </xsl:if>
      <stringProp name="Argument.name"><xsl:value-of select="$safe-name"/></stringProp>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'Argument.value'"/>
        <xsl:with-param name="value" select="$value"/>
      </xsl:call-template>
      <stringProp name="Argument.metadata">=</stringProp>
    </elementProp>
  </xsl:template>

  <xsl:template name="thread-group">
    <xsl:param name="name"/>
    <xsl:param name="threads"/>
    <xsl:param name="loops"/>
    <xsl:param name="seconds" select="''"/>
    <xsl:param name="items"/>
    <ThreadGroup guiclass="ThreadGroupGui" testclass="ThreadGroup" testname="{$name}" enabled="true">
      <stringProp name="ThreadGroup.on_sample_error">continue</stringProp>
      <elementProp name="ThreadGroup.main_controller" elementType="LoopController" guiclass="LoopControlPanel"
                   testclass="LoopController" testname="Loop Controller" enabled="true">
        <boolProp name="LoopController.continue_forever">false</boolProp>
        <stringProp name="LoopController.loops"><xsl:value-of select="$loops"/></stringProp>
      </elementProp>
      <stringProp name="ThreadGroup.num_threads"><xsl:value-of select="$threads"/></stringProp>
      <stringProp name="ThreadGroup.ramp_time">0</stringProp>
      <longProp name="ThreadGroup.start_time">0</longProp>
      <longProp name="ThreadGroup.end_time">0</longProp>
      <boolProp name="ThreadGroup.scheduler"><xsl:value-of select="string($seconds) != ''"/></boolProp>
      <stringProp name="ThreadGroup.duration"><xsl:value-of select="$seconds"/></stringProp>
      <stringProp name="ThreadGroup.delay"></stringProp>
    </ThreadGroup>
    <hashTree>
      <!-- Each thread has its own cookies, kept from one request to the next (the session's login
           cookie above all); a thread's next iteration goes on with them, as a replayed session
           that is not told to clear its cookies does. -->
      <CookieManager guiclass="CookiePanel" testclass="CookieManager" testname="HTTP Cookie Manager" enabled="true">
        <collectionProp name="CookieManager.cookies"/>
        <boolProp name="CookieManager.clearEachIteration">false</boolProp>
      </CookieManager>
      <hashTree/>
      <xsl:apply-templates select="$items"/>
    </hashTree>
  </xsl:template>

  <!-- Items JMeter has no counterpart for are left out (the program warns about them). -->
  <xsl:template match="*"/>

  <!-- Thread items play in thread groups of their own. -->
  <xsl:template match="ThreadItem"/>

  <xsl:template match="SuiteItem | TestItem | Step">
    <xsl:variable name="name"><xsl:call-template name="item-name"/></xsl:variable>
    <xsl:choose>
      <xsl:when test="number(Repetitions) &gt; 1">
        <LoopController guiclass="LoopControlPanel" testclass="LoopController" testname="{$name}" enabled="true">
          <boolProp name="LoopController.continue_forever">true</boolProp>
          <stringProp name="LoopController.loops"><xsl:value-of select="number(Repetitions)"/></stringProp>
        </LoopController>
      </xsl:when>
      <xsl:otherwise>
        <GenericController guiclass="LogicControllerGui" testclass="GenericController" testname="{$name}" enabled="true"/>
      </xsl:otherwise>
    </xsl:choose>
    <hashTree>
      <xsl:apply-templates select="ChildItems/*"/>
    </hashTree>
  </xsl:template>

  <xsl:template match="Request">
    <xsl:variable name="request" select="generate-id()"/>
    <HTTPSamplerProxy guiclass="HttpTestSampleGui" testclass="HTTPSamplerProxy" enabled="true">
      <xsl:attribute name="testname"><xsl:call-template name="item-name"/></xsl:attribute>
      <elementProp name="HTTPsampler.Arguments" elementType="Arguments" guiclass="HTTPArgumentsPanel"
                   testclass="Arguments" testname="User Defined Variables" enabled="true">
        <collectionProp name="Arguments.arguments">
          <xsl:for-each select="ChildItems/Parameter">
            <xsl:call-template name="argument">
              <xsl:with-param name="name" select="string(Name)"/>
              <xsl:with-param name="value" select="string(Value)"/>
              <xsl:with-param name="type" select="'HTTPArgument'"/>
              <xsl:with-param name="equals" select="string(sendEquals) != '0'"/>
            </xsl:call-template>
          </xsl:for-each>
        </collectionProp>
      </elementProp>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'HTTPSampler.domain'"/>
        <xsl:with-param name="value" select="string(Host)"/>
      </xsl:call-template>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'HTTPSampler.port'"/>
        <xsl:with-param name="value" select="string(Port[. != '0'])"/>
      </xsl:call-template>
      <stringProp name="HTTPSampler.connect_timeout"></stringProp>
      <stringProp name="HTTPSampler.response_timeout"></stringProp>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'HTTPSampler.protocol'"/>
        <xsl:with-param name="value" select="string(Protocol)"/>
      </xsl:call-template>
      <stringProp name="HTTPSampler.contentEncoding">UTF-8</stringProp>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'HTTPSampler.path'"/>
        <xsl:with-param name="value" select="string(Path)"/>
      </xsl:call-template>
      <stringProp name="HTTPSampler.method">
        <xsl:choose>
          <xsl:when test="normalize-space(Method) != ''"><xsl:value-of select="translate(normalize-space(Method), $lower, $upper)"/></xsl:when>
          <xsl:otherwise>GET</xsl:otherwise>
        </xsl:choose>
      </stringProp>
      <boolProp name="HTTPSampler.follow_redirects">true</boolProp>
      <boolProp name="HTTPSampler.auto_redirects">false</boolProp>
      <boolProp name="HTTPSampler.use_keepalive">true</boolProp>
      <boolProp name="HTTPSampler.DO_MULTIPART_POST">false</boolProp>
      <boolProp name="HTTPSampler.monitor">false</boolProp>
      <stringProp name="HTTPSampler.embedded_url_re"></stringProp>
    </HTTPSamplerProxy>
    <hashTree>
      <xsl:if test="Header">
        <xsl:call-template name="header-manager"><xsl:with-param name="headers" select="Header"/></xsl:call-template>
      </xsl:if>
      <!-- The assertions that follow this request, up to the next request, check its response. -->
      <xsl:for-each select="following-sibling::Assertion[generate-id(preceding-sibling::Request[1]) = $request]/ChildItems/ContentCheckItem">
        <xsl:call-template name="response-assertion"/>
      </xsl:for-each>
      <xsl:for-each select="key('setters-by-page', $request)[generate-id(ancestor::ThreadItem[1]) = generate-id(current()/ancestor::ThreadItem[1])]">
        <xsl:call-template name="regex-extractor"/>
      </xsl:for-each>
    </hashTree>
  </xsl:template>

  <xsl:template name="header-manager">
    <xsl:param name="headers"/>
    <HeaderManager guiclass="HeaderPanel" testclass="HeaderManager" testname="HTTP Header Manager" enabled="true">
      <collectionProp name="HeaderManager.headers">
        <xsl:for-each select="$headers[not(contains($computed-headers, concat('|', translate(@name, $upper, $lower), '|')))]">
          <elementProp name="" elementType="Header">
            <xsl:call-template name="string-prop">
              <xsl:with-param name="name" select="'Header.name'"/>
              <xsl:with-param name="value" select="string(@name)"/>
            </xsl:call-template>
            <xsl:call-template name="string-prop">
              <xsl:with-param name="name" select="'Header.value'"/>
              <xsl:with-param name="value" select="string(.)"/>
            </xsl:call-template>
          </elementProp>
        </xsl:for-each>
      </collectionProp>
    </HeaderManager>
    <hashTree/>
  </xsl:template>

  <!-- A variable setter's first match of its expression in the page, into its variable. Without a
       match the variable keeps its value (JMeter 2.13 sets no empty default). -->
  <xsl:template name="regex-extractor">
    <xsl:variable name="group">
      <xsl:call-template name="has-group"><xsl:with-param name="regex" select="string(regex)"/></xsl:call-template>
    </xsl:variable>
    <RegexExtractor guiclass="RegexExtractorGui" testclass="RegexExtractor" enabled="true">
      <xsl:attribute name="testname"><xsl:call-template name="item-name"/></xsl:attribute>
      <stringProp name="RegexExtractor.useHeaders">false</stringProp>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'RegexExtractor.refname'"/>
        <xsl:with-param name="value" select="string(variableName)"/>
      </xsl:call-template>
      <xsl:call-template name="string-prop">
        <xsl:with-param name="name" select="'RegexExtractor.regex'"/>
        <xsl:with-param name="value" select="string(regex)"/>
      </xsl:call-template>
      <stringProp name="RegexExtractor.template">
        <xsl:choose>
          <xsl:when test="$group = 'yes'">$1$</xsl:when>
          <xsl:otherwise>$0$</xsl:otherwise>
        </xsl:choose>
      </stringProp>
      <stringProp name="RegexExtractor.default"></stringProp>
      <stringProp name="RegexExtractor.match_number">1</stringProp>
    </RegexExtractor>
    <hashTree/>
  </xsl:template>

  <!-- "yes" when the expression has a capturing group: a "(" that no backslash escapes, outside
       a character class, opening neither "(?:" nor a look-around nor a modifier, but a named group
       "(?<name>", "(?P<name>" or "(?'name'" counts. Plain runs are passed over whole, so the
       recursion goes as deep as the expression has special characters, not as it is long. -->
  <xsl:template name="has-group">
    <xsl:param name="regex"/>
    <xsl:param name="in-class" select="false()"/>
    <xsl:variable name="c" select="substring($regex, 1, 1)"/>
    <xsl:variable name="rest" select="substring($regex, 2)"/>
    <xsl:choose>
      <xsl:when test="not(contains($regex, '('))"/>
      <xsl:when test="$c = '\'">
        <xsl:call-template name="has-group">
          <xsl:with-param name="regex" select="substring($regex, 3)"/>
          <xsl:with-param name="in-class" select="$in-class"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$in-class and $c = ']'">
        <xsl:call-template name="has-group"><xsl:with-param name="regex" select="$rest"/></xsl:call-template>
      </xsl:when>
      <!-- A class that never closes holds the rest. -->
      <xsl:when test="$in-class and not(contains($regex, ']'))"/>
      <xsl:when test="$in-class">
        <!-- On to the "]" or the first "\" before it. -->
        <xsl:variable name="inside" select="substring-before($regex, ']')"/>
        <xsl:variable name="plain">
          <xsl:choose>
            <xsl:when test="contains($inside, '\')"><xsl:value-of select="substring-before($inside, '\')"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="$inside"/></xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:call-template name="has-group">
          <xsl:with-param name="regex" select="substring($regex, 1 + string-length($plain))"/>
          <xsl:with-param name="in-class" select="true()"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$c = '['">
        <!-- A "]" first in the class (after an optional "^") is a literal. -->
        <xsl:variable name="negated" select="substring($rest, 1 + number(starts-with($rest, '^')))"/>
        <xsl:call-template name="has-group">
          <xsl:with-param name="regex" select="substring($negated, 1 + number(starts-with($negated, ']')))"/>
          <xsl:with-param name="in-class" select="true()"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$c = '(' and (not(starts-with($rest, '?')) or starts-with($rest, '?P&lt;')
                      or starts-with($rest, &quot;?'&quot;)
                      or (starts-with($rest, '?&lt;') and not(starts-with($rest, '?&lt;=')) and not(starts-with($rest, '?&lt;!'))))">yes</xsl:when>
      <xsl:when test="$c = '('">
        <xsl:call-template name="has-group"><xsl:with-param name="regex" select="$rest"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <!-- On to the first "(", "\" or "[", whichever comes first. -->
        <xsl:variable name="plain" select="substring-before($regex, '(')"/>
        <xsl:variable name="before-escape">
          <xsl:choose>
            <xsl:when test="contains($plain, '\')"><xsl:value-of select="substring-before($plain, '\')"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="$plain"/></xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:variable name="before-class">
          <xsl:choose>
            <xsl:when test="contains($before-escape, '[')"><xsl:value-of select="substring-before($before-escape, '[')"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="$before-escape"/></xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:call-template name="has-group">
          <xsl:with-param name="regex" select="substring($regex, 1 + string-length($before-class))"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Test types: 2 contains (pattern), 16 substring; 4 added negates. -->
  <xsl:template name="response-assertion">
    <xsl:variable name="base">
      <xsl:choose>
        <xsl:when test="UseRegex = 'true'">2</xsl:when>
        <xsl:otherwise>16</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <ResponseAssertion guiclass="AssertionGui" testclass="ResponseAssertion" enabled="true">
      <xsl:attribute name="testname"><xsl:call-template name="item-name"/></xsl:attribute>
      <collectionProp name="Asserion.test_strings">
        <xsl:call-template name="string-prop">
          <xsl:with-param name="name" select="'0'"/>
          <xsl:with-param name="value" select="string(Pattern)"/>
        </xsl:call-template>
      </collectionProp>
      <stringProp name="Assertion.test_field">Assertion.response_data</stringProp>
      <boolProp name="Assertion.assume_success">false</boolProp>
      <intProp name="Assertion.test_type">
        <xsl:choose>
          <xsl:when test="Type = 'Does Not Contain'"><xsl:value-of select="$base + 4"/></xsl:when>
          <xsl:otherwise><xsl:value-of select="$base"/></xsl:otherwise>
        </xsl:choose>
      </intProp>
    </ResponseAssertion>
    <hashTree/>
  </xsl:template>

</xsl:stylesheet>
