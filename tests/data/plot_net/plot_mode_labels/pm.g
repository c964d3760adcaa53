.model g
.inputs a c
.outputs b
.graph
p0 a+?c*!b
a+ b^1
b^1 c*
c* p0
.marking {p0}
.end
