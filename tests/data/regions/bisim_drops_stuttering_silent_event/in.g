.model sl
.outputs a b
.graph
p0 a+ b+
a+ p0
b+ p1
p1 b-
b- p0
.marking { p0 }
.end
