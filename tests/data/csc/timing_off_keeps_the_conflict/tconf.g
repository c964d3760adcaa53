.model tconf
.inputs a
.outputs x y z
.graph
a+ x+ y+
x+ a-
y+ a-
a- x-
x- a+/2
a+/2 z+
z+ a-/2
a-/2 y-
y- z-
z- a+
.marking { <z-,a+> }
.time x+ <| y+
.end
