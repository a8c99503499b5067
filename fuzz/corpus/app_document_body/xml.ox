<?xml version='1.0' encoding='UTF-8'?>
<WebScript v='30120'>
	<Variables>
		<count>2</count>
		<name>plain</name>
		<value>v</value>
		<obfuscate>false</obfuscate>
		<autoLink>false</autoLink>
		<isAutoVariable>false</isAutoVariable>
		<autoVariableExpression/>
		<saveValues>true</saveValues>
		<name>user</name>
		<value>alice</value>
		<dataSourceId>5</dataSourceId>
		<obfuscate>false</obfuscate>
		<autoLink>false</autoLink>
		<isAutoVariable>false</isAutoVariable>
		<autoVariableExpression/>
		<saveValues>true</saveValues>
	</Variables>
	<nextScriptId>7</nextScriptId>
	<Object>null</Object>
	<dataSources>
		<count>1</count>
		<source>
			<id>5</id>
			<ValueListDataSource v='1'>
				<ver>14</ver>
				<id>5</id>
				<VariableValueSet v='2'>
					<name/>
					<saveValues>true</saveValues>
					<count>1</count>
					<value>alice</value>
				</VariableValueSet>
			</ValueListDataSource>
		</source>
	</dataSources>
	<Script v='3'>
		<ver>14</ver>
		<id>1</id>
		<Summary v='3'>
			<maxResponseTime>0</maxResponseTime>
			<averageResponseTime>0</averageResponseTime>
		</Summary>
		<childCount>1</childCount>
		<ChildItems>
			<SuiteItem v='1'>
				<ver>14</ver>
				<id>2</id>
				<Summary v='3'>
					<maxResponseTime>0</maxResponseTime>
					<averageResponseTime>0</averageResponseTime>
				</Summary>
				<childCount>1</childCount>
				<ChildItems>
					<Step v='4'>
						<ver>14</ver>
						<id>3</id>
						<Summary v='3'>
							<maxResponseTime>0</maxResponseTime>
							<averageResponseTime>0</averageResponseTime>
						</Summary>
						<childCount>1</childCount>
						<ChildItems>
							<Response v='3'>
								<ver>14</ver>
								<id>4</id>
								<Summary v='3'>
									<maxResponseTime>0</maxResponseTime>
									<averageResponseTime>0</averageResponseTime>
								</Summary>
								<timeMs>3</timeMs>
								<size>14</size>
								<encodedContent>false</encodedContent>
								<content>&lt;html&gt;x&lt;/html&gt;</content>
								<totalSize>-1</totalSize>
								<timeStamp>2026-12-12 16:13:33</timeStamp>
								<logContent/>
							</Response>
						</ChildItems>
						<timeoutEnabled>false</timeoutEnabled>
						<Object>null</Object>
						<targetWindow/>
						<itemName/>
						<documentation/>
						<waitForPageToLoad>false</waitForPageToLoad>
						<sourceLocation/>
						<recordResponses>true</recordResponses>
						<quiescenceTimeMs>500</quiescenceTimeMs>
						<disabled>false</disabled>
						<ignoreErrors>false</ignoreErrors>
						<errorFilter/>
						<Object>null</Object>
						<name>first</name>
						<repetitions>1</repetitions>
						<repeatType>1</repeatType>
						<repeatVariable/>
						<incrementAutomatically>true</incrementAutomatically>
						<incrementAll>true</incrementAll>
					</Step>
				</ChildItems>
			</SuiteItem>
		</ChildItems>
		<defaultHeaders/>
		<itemName/>
		<documentation/>
	</Script>
</WebScript>