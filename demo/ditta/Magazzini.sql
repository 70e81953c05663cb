-- The one warehouse.
INSERT INTO Magazzini (IdMagazzino, DsMagazzino, Indirizzo, Localita, FlFiscale, FlUbicazioni) VALUES (1, 'Magazzino sede', 'Via dell''Artigianato 12', 'Bologna', 1, 1);
