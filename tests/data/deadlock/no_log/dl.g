.model dl
.outputs a b
.graph
p0 a+
a+ b+
.marking { p0 }
.end
