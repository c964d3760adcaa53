.model ring
.dummy t0 t1 t2 t3 t4
.graph
t0 t1
t1 t2
t2 t3
t3 t4
t4 t0
.marking {<t4,t0>}
.end
