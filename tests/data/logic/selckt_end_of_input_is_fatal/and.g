.model and
.inputs a b
.outputs c
.graph
a+ b+
b+ c+
c+ a-
a- c-
c- b-
b- a+
.marking {<b-,a+>}
.end
