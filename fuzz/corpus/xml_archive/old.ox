<?xml version='1.0' encoding='UTF-8'?>
<WebScript v='10203'>
	<Objects>
<FuzzNode v='1'>
<label/>
</FuzzNode>
<Object>null</Object>
</Objects>
</WebScript>