-- Price lists: sales in euro, resellers (sales less 10 %) and dollars derived from it, purchases derived from a supplier's prices.
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (1, 'VEN', 'EUR', 0, 0, 0, '', '', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (2, 'RIV', 'EUR', 0, 1, 0, 'VEN', 'EUR', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (3, 'VEN', 'USD', 0, 0, 0, 'VEN', 'EUR', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (4, 'ACQ', 'EUR', 0, 1, 5, '', 'EUR', 'F0001');
-- A sale list with box prices, an export list in dollars and a purchase list, maintained by hand.
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (5, 'V01', 'EUR', 0, 0, 0, '', '', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (6, 'USD', 'USD', 0, 0, 0, '', '', '');
INSERT INTO Listini (KListino, IdListino, IdDivisa, FlCompresoIVA, FlCopiaSconti, FlOrigine, IdListinoRif, IdDivisaRif, IdConto) VALUES (7, 'A01', 'EUR', 0, 0, 0, '', '', '');
