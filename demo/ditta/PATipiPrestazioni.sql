-- Service types of fee notes: professional fees, subject to withholding and to the pension fund.
INSERT INTO PATipiPrestazioni (IdTipoPrestazione, DsTipoPrestazione, FlClasse, FlSoggettoRA, FlSoggettoCP) VALUES ('ONO', 'Onorari', 0, 1, 1);
