.model t
.inputs a
