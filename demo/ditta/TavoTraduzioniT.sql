-- Three texts of the forms to translate.
INSERT INTO TavoTraduzioniT (KTesta, IdLingua, Testo, FlTipo) VALUES (1, 0, 'Salva', 0);
INSERT INTO TavoTraduzioniT (KTesta, IdLingua, Testo, FlTipo) VALUES (2, 0, 'Esci', 0);
INSERT INTO TavoTraduzioniT (KTesta, IdLingua, Testo, FlTipo) VALUES (3, 0, 'Conferma generazione ?', 1);
