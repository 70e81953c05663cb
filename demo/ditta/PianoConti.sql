-- Chart of accounts: customers and suppliers with their revenue or cost counterpart and due-date settings, and the ledger accounts.
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0001', 'Officine Meccaniche Rinaldi S.p.A.', '40010001', 0, 0, 10, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0002', 'Edilcasa di Marchetti Luca', '40010001', 0, 15, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0003', 'Comune di Casalecchio di Reno', '40010001', 0, 0, 0, 10);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0004', 'Bianchi Giulia', '40010001', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0005', 'Holzbau Gruber GmbH', '40010003', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('FO', 'F0001', 'Viterie Lombarde S.p.A.', '30010001', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('FO', 'F0002', 'Werkzeug Schmidt GmbH', '30010001', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('FO', 'F0003', 'Studio Tecnico Ing. Paolo Ferri', '30010002', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '40010001', 'Ricavi vendite merci', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '40010002', 'Ricavi per prestazioni e trasporti', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '40010003', 'Ricavi vendite merci estero', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '40019999', 'Ricavi vendite (fino al 2025)', '', 10, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30010001', 'Acquisti merci', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30010002', 'Consulenze e servizi', '', 0, 0, 0, 0);
-- Ledger accounts of the fixed accounts of the documents and of the agents' commissions.
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30010003', 'Costi forfettari', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30020001', 'Omaggi a clienti', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30020002', 'IVA indetraibile su omaggi', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '30020003', 'Bolli virtuali', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '40010004', 'Ricavi forfettari', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '20050001', 'Agente Rossi Mario c/provvigioni', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '20050002', 'Agente Bianchi Luca c/provvigioni', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '20050003', 'Agente Verdi Anna c/provvigioni', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '18010001', 'Cassa contanti', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '18010002', 'Cassa assegni', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '48010001', 'Abbuoni attivi', '', 0, 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, IdContropartita, IdStato, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('SC', '58010001', 'Abbuoni passivi', '', 0, 0, 0, 0);
-- The customers' names, places and e-mail addresses as their master data holds them.
UPDATE PianoConti SET RagioneSociale = 'Officine Meccaniche Rinaldi S.p.A.', Localita = 'Bologna', EMail = 'amministrazione@rinaldi-demo.it', EMailPEC = 'rinaldi@pec.rinaldi-demo.it' WHERE IdContoTp = 'CL' AND IdConto = 'C0001';
UPDATE PianoConti SET RagioneSociale = 'Edilcasa di Marchetti Luca', Localita = 'Modena' WHERE IdContoTp = 'CL' AND IdConto = 'C0002';
UPDATE PianoConti SET RagioneSociale = 'Comune di Casalecchio di Reno', Localita = 'Casalecchio di Reno', EMailPEC = 'protocollo@pec.comune-casalecchio-demo.it' WHERE IdContoTp = 'CL' AND IdConto = 'C0003';
