-- The one warehouse.
INSERT INTO Magazzini (IdMagazzino, RagioneSociale, Indirizzo, Localita, FlFiscale, FlUbicazioni) VALUES (1, 'Magazzino sede', 'Via dell''Artigianato 12', 'Bologna', 1, 1);
-- The agent's van, and the scrap warehouse left out of the stock checks and reorder levels.
INSERT INTO Magazzini (IdMagazzino, RagioneSociale, Indirizzo, Localita, FlFiscale, FlUbicazioni, FlEscludiGiacDisp, FlEscludiScorta, FlTipoMagazzino) VALUES (2, 'Furgone agente', '', '', 1, 0, 0, 0, 0);
INSERT INTO Magazzini (IdMagazzino, RagioneSociale, Indirizzo, Localita, FlFiscale, FlUbicazioni, FlEscludiGiacDisp, FlEscludiScorta, FlTipoMagazzino) VALUES (9, 'Magazzino scarti', '', '', 0, 0, 1, 1, 1);
