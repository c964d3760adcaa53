.model fifo_seq
.inputs ri
.outputs lo ro
.graph
lo+ ro+
ro+ ri+
ri+ lo-
lo- ro-
ro- ri-
ri- lo+
.marking { <ri-,lo+> }
.end
