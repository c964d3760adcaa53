.model sg
.inputs a
.outputs b
.state graph
s0 a+ s1
s1 b+ s2
s2 a- s3
s3 b- s0
.marking {s0}
.end
