<?xml version='1.0' encoding='UTF-8'?>
<WebScript v='10203'>
	<Objects>
<FuzzValue v='1'>
<text> a&amp;b
</text>
<number>5</number>
<flag>true</flag>
<real>3</real>
<small>-2</small>
<byte>7</byte>
<unsigned>9</unsigned>
<time>2025-07-01 12:00:00</time>
<list>
<count>2</count>
<value>a</value>

<value/>

</list>
<bytes>Zm9v</bytes></FuzzValue>
<Object>null</Object>
</Objects>
</WebScript>