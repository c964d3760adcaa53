.model h
.dummy t
.graph
p t(2)
t p
.marking { p }
.end
