-- Detail codes of the 2022 transaction types; the second one is no longer used.
INSERT INTO IntraTipiTransazioniD (IdTipoTransazioneT, IdTipoTransazioneD, DsTipoTransazioneD, FlUtilizzo) VALUES ('1', '1', 'Acquisto o vendita a titolo definitivo', 0);
INSERT INTO IntraTipiTransazioniD (IdTipoTransazioneT, IdTipoTransazioneD, DsTipoTransazioneD, FlUtilizzo) VALUES ('1', '3', 'Baratto (vecchia codifica)', 1);
