.model g
.inputs a b
.initial state !b
.graph
p0 a+?b
a+ p1
p1 a-
a- p0
a- p0
.marking { p0 }
.end
