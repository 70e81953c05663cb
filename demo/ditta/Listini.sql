-- Price lists: sales in euro, resellers (sales less 10 %) and dollars derived from it, purchases derived from a supplier's prices.
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (1, 'VEN', 'EUR', 0, 0, 0, '', '', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (2, 'RIV', 'EUR', 0, 1, 0, 'VEN', 'EUR', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (3, 'VEN', 'USD', 0, 0, 0, 'VEN', 'EUR', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (4, 'ACQ', 'EUR', 0, 1, 5, '', 'EUR', 'F0001');
