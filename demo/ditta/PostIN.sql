-- Memorandum notes of the demo user (1) and of a colleague (2): one open, one
-- closed, one linked to customer C0006, one with an attachment.
INSERT INTO PostIN (KPostIN, IdUtente, Data, Ora, IdUtenteDa, Oggetto, Messaggio, vTop, vLeft, vHeight, vWidth, Colore, FlAperta, FlCollegata) VALUES (1, 2, '2026-03-02 00:00:00.000', 9.05, 1, 'Chiamare Rossi', 'Richiamare Rossi Mario per il giro del lunedì.', 10, 700, 180, 180, 11862015, 1, 0);
INSERT INTO PostIN (KPostIN, IdUtente, Data, Ora, IdUtenteDa, Oggetto, Messaggio, vTop, vLeft, vHeight, vWidth, Colore, FlAperta, FlCollegata) VALUES (2, 1, '2026-02-20 00:00:00.000', 16.30, 1, 'Listino primavera', 'Listino inviato agli agenti.', 40, 700, 180, 180, 16777145, 0, 0);
INSERT INTO PostIN (KPostIN, IdUtente, Data, Ora, IdUtenteDa, Oggetto, Messaggio, vTop, vLeft, vHeight, vWidth, Colore, FlAperta, FlCollegata) VALUES (3, 2, '2026-03-01 00:00:00.000', 11.15, 1, 'Fido da rivedere', 'Verificare il fido prima del prossimo ordine.', 70, 700, 180, 180, 11075496, 1, 1);
INSERT INTO PostIN (KPostIN, IdUtente, Data, Ora, IdUtenteDa, Oggetto, Messaggio, vTop, vLeft, vHeight, vWidth, Colore, FlAperta, FlCollegata) VALUES (4, 2, '2026-03-03 00:00:00.000', 8.45, 1, 'Offerta Edilcasa', 'In allegato l''offerta da confermare.', 100, 700, 180, 180, 16750591, 1, 0);
UPDATE Clienti SET KPostIN = 3 WHERE IdConto = 'C0006';
