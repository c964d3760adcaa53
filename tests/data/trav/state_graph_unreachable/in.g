.model sg
.inputs a
.state graph
s0 a+ s1
s1 a- s0
s2 a+ s1
.marking { s0 }
.end
