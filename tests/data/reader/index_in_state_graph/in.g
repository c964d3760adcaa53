.model t
.inputs a
.state graph
s0 a+/1 s1
