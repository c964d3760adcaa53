.model f
.inputs a
.outputs b c
.graph
a+ b+ c+
b+ a-
c+ a-
a- b- c-
b- a+
c- P0
P0 a+
.marking {<b-,a+> P0}
.end
