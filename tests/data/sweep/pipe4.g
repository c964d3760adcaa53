.model pipe4
.inputs r a
.outputs c1 c2 c3 c4
.graph
r+ c1+
c1+ r-
r- c1-
c1- r+
c1+ c2+
c2+ c1-
c1- c2-
c2- c1+
c2+ c3+
c3+ c2-
c2- c3-
c3- c2+
c3+ c4+
c4+ c3-
c3- c4-
c4- c3+
c4+ a+
a+ c4-
c4- a-
a- c4+
.marking {<c1-,r+> <c2-,c1+> <c3-,c2+> <c4-,c3+> <a-,c4+>}
.end
