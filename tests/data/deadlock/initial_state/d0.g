.model d0
.outputs a
.graph
p0 a+
p1 a+
.marking { p0 }
.end
