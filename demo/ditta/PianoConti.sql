-- Chart of accounts: the customers and suppliers with their revenue or cost counterpart, and the ledger accounts.
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('CL', 'C0001', 'Officine Meccaniche Rinaldi S.p.A.', '40010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('CL', 'C0002', 'Edilcasa di Marchetti Luca', '40010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('CL', 'C0003', 'Comune di Casalecchio di Reno', '40010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('CL', 'C0004', 'Bianchi Giulia', '40010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('CL', 'C0005', 'Holzbau Gruber GmbH', '40010003', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('FO', 'F0001', 'Viterie Lombarde S.p.A.', '30010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('FO', 'F0002', 'Werkzeug Schmidt GmbH', '30010001', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('FO', 'F0003', 'Studio Tecnico Ing. Paolo Ferri', '30010002', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '40010001', 'Ricavi vendite merci', '', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '40010002', 'Ricavi per prestazioni e trasporti', '', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '40010003', 'Ricavi vendite merci estero', '', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '40019999', 'Ricavi vendite (fino al 2025)', '', 10);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '30010001', 'Acquisti merci', '', 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato) VALUES ('SC', '30010002', 'Consulenze e servizi', '', 0);
