.model rtz
.inputs r+
.outputs q--
.graph
r q
q r
.marking { <q,r> }
.end
