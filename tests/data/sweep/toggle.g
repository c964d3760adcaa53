.model toggle
.inputs a
.outputs b c
.graph
a+/1 b+
b+ a-/1
a-/1 b-
b- a+/2
a+/2 c+
c+ a-/2
a-/2 c-
c- a+/1
.marking { <c-,a+/1> }
.end
