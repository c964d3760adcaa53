.model r
.dummy t0 t1 t2
.graph
p0 t0
t0 p1
p1 t1
t1 p2
p2 t2
t2 p0
.marking { p0 p1 }
.end
