# A four-phase handshake between an environment (input a) and a circuit (output b).
.model handshake
.inputs a
.outputs b
.graph
a+ b+
b+ a-
a- b-
b- a+
.marking { <b-,a+> }
.end
