.model nz
.inputs a
.outputs b c
.graph
a- b+ c+
b+ a+
c+ a+
a+ b- c-
b- a-
c- a-
.marking { <b-,a-> <c-,a-> }
.end
