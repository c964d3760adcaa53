.model csc6
.inputs a
.outputs b
.graph
a+ b+
b+ a-
a- a+/1
a+/1 b-
b- a-/1
a-/1 a+
.marking {<a-/1,a+>}
.end
