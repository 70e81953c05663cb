-- Currencies: the euro, the retired lira with its fixed rate, three others.
INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, DecPrezzo, FlUtilizzo, IdIso) VALUES ('EUR', 'Euro', '€', 1, 1, 2, 4, 0, 'EUR');
INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, DecPrezzo, FlUtilizzo, IdIso) VALUES ('ITL', 'Lira italiana', 'L.', 1, 1936.27, 0, 0, 1, 'ITL');
INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, DecPrezzo, FlUtilizzo, IdIso) VALUES ('USD', 'Dollaro statunitense', '$', 0, 0, 2, 4, 0, 'USD');
INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, DecPrezzo, FlUtilizzo, IdIso) VALUES ('CHF', 'Franco svizzero', 'CHF', 0, 0, 2, 4, 0, 'CHF');
INSERT INTO Divise (IdDivisa, DsDivisa, SiglaDivisa, FlMonetaUE, CambioEuro, DecValore, DecPrezzo, FlUtilizzo, IdIso) VALUES ('GBP', 'Sterlina britannica', '£', 0, 0, 2, 4, 0, 'GBP');
