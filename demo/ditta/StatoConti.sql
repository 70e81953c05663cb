-- States of the accounts.
INSERT INTO StatoConti (IdStato, DsStato, Messaggio, FlContoAlter) VALUES (0, 'Attivo', '', 0);
INSERT INTO StatoConti (IdStato, DsStato, Messaggio, FlContoAlter) VALUES (3, 'Sorvegliato', 'Verificare il fido prima di proseguire', 0);
INSERT INTO StatoConti (IdStato, DsStato, Messaggio, FlContoAlter) VALUES (9, 'Bloccato', 'Conto bloccato', 1);
INSERT INTO StatoConti (IdStato, DsStato, Messaggio, FlContoAlter) VALUES (10, 'Obsoleto', 'Conto obsoleto', 1);
