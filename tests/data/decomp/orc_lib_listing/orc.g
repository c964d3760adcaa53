.model orc
.inputs a b
.outputs c
.graph
p0 a+ b+
a+ c+/1
c+/1 a-
a- c-/1
c-/1 p0
b+ c+/2
c+/2 b-
b- c-/2
c-/2 p0
.marking { p0 }
.end
