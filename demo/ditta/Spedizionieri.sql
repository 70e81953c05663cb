-- Carriers; the last one is no longer used.
INSERT INTO Spedizionieri (IdSpedizione, DsSpedizione, Indirizzo, Localita, FlPosta, FlUtilizzo) VALUES ('S01', 'Trasporti Veloci S.r.l.', 'Via del Lavoro 3', 'Casalecchio di Reno', 0, 0);
INSERT INTO Spedizionieri (IdSpedizione, DsSpedizione, Indirizzo, Localita, FlPosta, FlUtilizzo) VALUES ('POS', 'Pacco postale', '', '', 1, 0);
INSERT INTO Spedizionieri (IdSpedizione, DsSpedizione, Indirizzo, Localita, FlPosta, FlUtilizzo) VALUES ('S99', 'Autotrasporti Dismessi', '', '', 0, 1);
