-- Accounts of customers and suppliers with their due-date settings.
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0001', 'Officine Meccaniche Rinaldi S.p.A.', 0, 10, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0002', 'Edilcasa di Marchetti Luca', 15, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0003', 'Comune di Casalecchio di Reno', 0, 0, 10);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('CL', 'C0004', 'Bianchi Giulia', 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('FO', 'F0001', 'Viterie Emiliane S.r.l.', 0, 0, 0);
INSERT INTO PianoConti (IdContoTp, IdConto, DsConto, GiornoFissoPag, GiornoEsclAgosto, GiornoEsclDicembre) VALUES ('FO', 'F0002', 'Utensili Padani S.p.A.', 0, 0, 0);
