.model w
.inputs a
.outputs b
.dummy d
.graph
p0 a+ b+(2)
a+ p0 p1(2) d
d b+(3)
b+ p0(2)
p1 b+(0)
.capacity p0=2 p1=2
.marking {p0=2}
.end
