-- Visit-round codes in their order on the devices.
INSERT INTO FVGiriVisite (IdGiroVisita, DsGiroVisita, Ordinamento, FlUtilizzo) VALUES (1, 'Giro del lunedì', 1, 0);
INSERT INTO FVGiriVisite (IdGiroVisita, DsGiroVisita, Ordinamento, FlUtilizzo) VALUES (2, 'Giro del mercoledì', 2, 0);
INSERT INTO FVGiriVisite (IdGiroVisita, DsGiroVisita, Ordinamento, FlUtilizzo) VALUES (3, 'Giro del venerdì', 3, 0);
