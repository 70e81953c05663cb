-- Saleability classes and the colour the devices show them in (0x00BBGGRR).
INSERT INTO FVTavoAgentiVendibilita (IdVendibilita, DsVendibilita, Colore, FlUtilizzo) VALUES (1, 'Vendibile', 65280, 0);
INSERT INTO FVTavoAgentiVendibilita (IdVendibilita, DsVendibilita, Colore, FlUtilizzo) VALUES (2, 'In esaurimento', 65535, 0);
INSERT INTO FVTavoAgentiVendibilita (IdVendibilita, DsVendibilita, Colore, FlUtilizzo) VALUES (3, 'Non vendibile', 255, 0);
