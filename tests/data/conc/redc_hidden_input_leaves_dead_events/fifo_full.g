.model fifo_full
.inputs li ri
.outputs lo ro
.graph
li+ lo+
lo+ li- ro+
li- lo-
lo- li+
ro+ ri+
ri+ ro-
ro- ri-
ri- lo+
.marking { <lo-,li+> <ri-,lo+> }
.end
